// The translation unit that carries the test programs' shared precompiled header
// (zivra_test_pch in cmake/ZivraHelpers.cmake); it has nothing of its own to compile.
