/*
 * Log.cpp gets this directly and through director/Console.h; the guard prevents redefinition.
 */
#pragma once
struct Log {};
