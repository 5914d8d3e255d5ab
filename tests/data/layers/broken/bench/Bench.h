/*
 * An empty type in a header that includes nothing else.
 */
#pragma once
struct Bench {};
