#pragma once
// What the host-information library exports: the manager interface, its implementation class and
// the records the main program reads. Everything else of the library stays hidden.
#define HOSTPROBE_API __attribute__((visibility("default")))
