/*
 * Includes nothing, so headers that include it cannot form a cycle.
 */
#pragma once
struct Log {};
