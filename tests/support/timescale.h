#pragma once

// The build's time scale for the tests' waits, read in one place for the tests and the
// school server alike (whose waiters scale the times they are given).
#include "schoolserver/waitscale.h"
