#pragma once
// Symbols of the platform modules are visible to every module of the process.
#define ZPLAT_API __attribute__((visibility("default")))
