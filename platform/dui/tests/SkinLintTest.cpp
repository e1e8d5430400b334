// The skin lint over small install trees: each fault it must flag, and a clean tree it must pass.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dui/lint/SkinLint.h"
#include "tools/testkit/TempDir.h"

namespace {

// Builds small install trees in a temporary directory, runs dui::lint::lintTree over each root and
// compares the findings with what the tree was given. Tree owns the directory and writes files by
// path relative to it; writeClean fills it with files that must yield no finding. One test lints
// that tree unchanged. The other adds or replaces one file per case, so the expected finding comes
// from that file alone. The order matters: writeClean goes first, because a case may overwrite one
// of its files.
class Tree {
public:
    // Creates the missing parent directories first, then the file. For "skin/ch/main.xml" it makes
    // "skin" and then "skin/ch" under the root.
    void write(const std::string& relative, const std::string& content) {
        std::string partial;
        const std::string path = dir_.sub(relative);
        // Starts past the root and its slash, since the root already exists. The result of mkdir
        // is ignored because a second file in "skin/ch" finds the directory already there.
        for (size_t i = dir_.path().size() + 1; i < path.size(); ++i)
            if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
        testkit::writeFile(path, content);
    }
    const std::string& root() const { return dir_.path(); }

private:
    testkit::TempDir dir_;
};

// A clean tree: one window skin, a row skin, a picture, the program's own control, two languages.
void writeClean(Tree& t) {
    // Four bytes are enough here: the clean tree passes with them, so the lint does not ask for a
    // complete picture.
    t.write("skin/Image/ok.png", "\x89PNG");
    // A line holds a control's name, the library class it builds on and the attributes it adds.
    // Without this entry main.xml could not use <RoundGif> with roundimage. The line that starts
    // with # is a comment.
    t.write("skin/controls.lint", "# the program's own controls\nRoundGif Control foreimage roundimage\n");
    // Uses many elements with their less common attributes, so a gap in the lint's tables shows up
    // as a finding on a valid skin. The button spells its picture '..\IMAGE\OK.png' while the file
    // is Image/ok.png: backslashes and a difference in case must still find it. Fonts 12 and 14
    // are declared here, and names such as root and ok are what names.lint asks for.
    t.write("skin/ch/main.xml",
            "<Window size=\"400,300\"><Font id=\"12\" name=\"a\" size=\"12\" default=\"true\"/>"
            "<Font id=\"14\" size=\"14\"/><Default name=\"Button\" value=\"height=&quot;30&quot;\"/>"
            "<VerticalLayout name=\"root\" vscrollbar=\"true\">"
            "<Label name=\"title\" text=\"%{main_title}\" font=\"14\"/>"
            "<Button name=\"ok\" normalimage=\"file='..\\IMAGE\\OK.png' corner='2,2,2,2'\" font=\"12\"/>"
            "<RoundGif name=\"round\" roundimage=\"..\\Image\\ok.png\"/>"
            "<Edit name=\"e\" maxchar=\"5\" password=\"true\"/>"
            "<List name=\"files\" header=\"true\" multiselect=\"true\" encloseselect=\"true\" mousemovemode=\"1\""
            " itemfont=\"12\" itemtextpadding=\"4,0,4,0\" itemselectedbkcolor=\"#FFC1E0FF\" vscrollbar=\"true\">"
            "<ListHeader height=\"24\"><ListHeaderItem text=\"Name\" width=\"200\" normalimage=\"..\\Image\\ok.png\"/>"
            "</ListHeader><ListLabelElement text=\"a\" height=\"20\"/><ListElement height=\"20\"/>"
            "<ListContainerElement height=\"20\" childpadding=\"2\"><Label text=\"b\"/></ListContainerElement></List>"
            "<Combo name=\"role\" textpadding=\"4,0,4,0\" textcolor=\"#FF333333\" itemhotbkcolor=\"#FFE3F1FF\">"
            "<ListLabelElement text=\"reader\"/></Combo>"
            "<TreeView name=\"tree\" itemexpandonclick=\"true\" multiselect=\"false\">"
            "<TreeNode text=\"root\" expand=\"true\" folderattr=\"width=&quot;16&quot;\" checkboxattr=\"width=&quot;16&quot;\""
            " itemattr=\"textcolor=&quot;#FF000000&quot;\" height=\"22\"><TreeNode text=\"child\"/></TreeNode></TreeView>"
            "<RichEdit name=\"note\" maxchar=\"200\" wantreturn=\"true\" wantctrlreturn=\"false\" readonly=\"false\""
            " textcolor=\"#FF000000\" textpadding=\"2,2,2,2\" font=\"12\"/>"
            "<NotifyIcon name=\"tray\" menu=\"true\" menufile=\"menu_tray.xml\"/>"
            "</VerticalLayout></Window>");
    // A line names a skin, relative to the skin directory, and then the controls that must exist
    // in it.
    t.write("skin/names.lint", "ch/main.xml root ok\nch/row.xml cell\n");
    // A row skin has no Window and no Font block of its own; its font 12 is accepted because
    // main.xml declares it.
    t.write("skin/ch/row.xml", "<HorizontalLayout><Label name=\"cell\" font=\"12\"/></HorizontalLayout>");
    t.write("Language/Chinese.ini", "[FRAMELANGUAGEINFO]\r\nmain_title=main_title\r\n");
    // Starts with a UTF-8 byte order mark and spells the key Main_Title where the skin says
    // main_title. Neither may count as a fault.
    t.write("Language/English.ini", "\xEF\xBB\xBF[FRAMELANGUAGEINFO]\r\nMain_Title=Main title\r\n");
    // UTF-16 text: a two-byte mark and five characters of two bytes, 12 in all. The length is
    // passed because the text contains zero bytes, at the first of which a plain C string would
    // end.
    t.write("Language/EnglishError.ini", std::string("\xFF\xFE[\0E\0]\0\r\0\n\0", 12));
}

// Guards against false alarms. Every finding becomes a failure of its own with its formatted text,
// so one run shows the whole list.
TEST(SkinLintTest, ACleanTreePasses) {
    Tree t;
    writeClean(t);
    const auto findings = dui::lint::lintTree(t.root());
    for (const auto& f : findings) ADD_FAILURE() << dui::lint::format(f);
}

// Each case plants one fault and names the file, the line and a part of the message to look for.
// Further findings are tolerated: replacing controls.lint, for instance, also takes away the entry
// for RoundGif that main.xml relies on.
TEST(SkinLintTest, EachFaultIsFlaggedWhereItIs) {
    struct Case {
        const char* what;
        // Both the file to write and, unless line is -1, the file the finding must name.
        std::string file;
        std::string content;
        std::string expected;  // part of the message
        int line;
    } cases[] = {
        {"malformed XML", "skin/ch/bad.xml", "<Window><VerticalLayout>\n<Label></VerticalLayout></Window>",
         "malformed XML", 2},
        {"unknown element", "skin/ch/bad.xml", "<VerticalLayout>\n<Lable name=\"x\"/></VerticalLayout>",
         "unknown element <Lable>", 2},
        {"unknown attribute", "skin/ch/bad.xml",
         "<VerticalLayout>\n<Label name=\"x\" txet=\"a\"/></VerticalLayout>",
         "unknown attribute txet of <Label>", 2},
        {"attribute of another class", "skin/ch/bad.xml", "<Label maxchar=\"3\"/>",
         "unknown attribute maxchar", 1},
        {"missing image", "skin/ch/bad.xml",
         "<VerticalLayout>\n\n<Button normalimage=\"file='..\\Image\\gone.png'\"/></VerticalLayout>",
         "missing image ..\\Image\\gone.png", 3},
        {"font outside the block", "skin/ch/bad.xml",
         "<Window><Font id=\"12\" size=\"12\"/>\n<Label font=\"13\"/></Window>",
         "font 13 of <Label> is not in the Font block", 2},
        {"row skin font no window has", "skin/ch/badrow.xml", "<Label font=\"16\"/>", "font 16", 1},
        {"duplicate name", "skin/ch/bad.xml",
         "<VerticalLayout>\n<Button name=\"ok\"/>\n<Label name=\"ok\"/></VerticalLayout>",
         "control name ok used twice (first on line 2)", 3},
        {"language key missing", "skin/ch/bad.xml", "<Label text=\"%{nowhere_key}\"/>",
         "language key nowhere_key is missing from Language/Chinese.ini", 1},
        {"language file not text", "Language/Broken.ini", std::string("[A]\nx=\xC3\x28\n"), "not an ini file",
         0},
        {"a name the program looks up is missing", "skin/names.lint", "ch/main.xml root ok cancel\n", "", -1},
        {"names of a skin that does not exist", "skin/names.lint", "ch/gone.xml a\n",
         "no skin file ch/gone.xml", 1},
        {"custom control without base", "skin/controls.lint", "Thing Widget a b\n", "names no library class",
         1},
        {"a rich edit's attribute on a list", "skin/ch/bad.xml", "<VerticalLayout>\n<List wantreturn=\"true\"/></VerticalLayout>",
         "unknown attribute wantreturn of <List>", 2},
        {"a node's attribute on a plain element", "skin/ch/bad.xml",
         "<List>\n<ListContainerElement folderattr=\"width=&quot;16&quot;\"/></List>",
         "unknown attribute folderattr of <ListContainerElement>", 2},
        {"a list's attribute on a combo", "skin/ch/bad.xml", "<VerticalLayout>\n<Combo multiselect=\"true\"/></VerticalLayout>",
         "unknown attribute multiselect of <Combo>", 2},
        {"a rich edit's attribute on a tray icon", "skin/ch/bad.xml", 
         "<VerticalLayout>\n<NotifyIcon wantreturn=\"true\"/></VerticalLayout>",
         "unknown attribute wantreturn of <NotifyIcon>", 2},
        {"a missing picture inside a list row", "skin/ch/bad.xml",
         "<TreeView><TreeNode>\n<Button normalimage=\"..\\Image\\nofolder.png\"/></TreeNode></TreeView>",
         "missing image ..\\Image\\nofolder.png", 2},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so that no fault carries over to the next one.
        Tree t;
        writeClean(t);
        // Written after the clean files, so that a case for names.lint or controls.lint replaces
        // the good version. The line numbers expected there count from the new content.
        t.write(c.file, c.content);
        const auto findings = dui::lint::lintTree(t.root());
        bool found = false;
        for (const auto& f : findings) {
            // The list asks for cancel, which main.xml does not have. The finding must name
            // main.xml, begin with the missing control and also mention skin/names.lint:1, where
            // the demand stands.
            if (c.line == -1)  // the finding is on the skin, not on the list of names
                found = found ||
                        (f.file == "skin/ch/main.xml" && f.message.find("no control named cancel") == 0 &&
                         f.message.find("skin/names.lint:1") != std::string::npos);
            else if (f.file == c.file && f.message.find(c.expected) != std::string::npos && f.line == c.line)
                found = true;
        }
        // Does not stop the loop, so one run reports every case that fails. The findings that did
        // come are then printed to show what the lint said instead.
        EXPECT_TRUE(found) << c.what;
        if (!found)
            for (const auto& f : findings) ADD_FAILURE() << c.what << " gave " << dui::lint::format(f);
    }
}

}  // namespace
