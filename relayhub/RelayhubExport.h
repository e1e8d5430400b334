#pragma once
// What the add-in IPC library exports: the two plain functions of its shell, and nothing else.
#define RELAYHUB_API __attribute__((visibility("default")))
