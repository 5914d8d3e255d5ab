/*
 * An empty type that can be included without pulling in more.
 */
#pragma once
struct TestServer {};
