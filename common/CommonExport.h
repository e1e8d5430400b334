/*
 * Keeps marked symbols visible outside their shared library.
 */
#pragma once
#define COMMON_API __attribute__((visibility("default")))
