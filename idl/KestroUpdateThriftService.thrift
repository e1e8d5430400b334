// The protocol between the main program's update prompt (client) and the update service upgrader
// (server) on the loopback interface. Texts are byte strings: the token as the REST client takes
// it, the update message in the system ANSI code page.
namespace cpp KestroUpdateThriftService

service KestroUpdateThriftService {
  // The signed-in user's access token: its text, its lifetime in minutes and the tick count at
  // which it was obtained. True when the server offers a newer version than the installed one.
  bool IsUpgrade(1: string token, 2: i32 period, 3: i32 start),
  i32 GetUpdateType(),
  void Upgrade(),
  i32 GetUpdateProcess(),
  string GetUpdateMsg(),
  void DeleteOldFile()
}
