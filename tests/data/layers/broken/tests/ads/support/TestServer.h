/*
 * An empty type with no includes, so it adds no dependency.
 */
#pragma once
struct TestServer {};
