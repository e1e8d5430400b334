/*
 * Marks symbols as exported even when the build hides them by default.
 */
#pragma once
#define CLOUDWIRE_API __attribute__((visibility("default")))
