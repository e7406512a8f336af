#pragma once
// Rounds x to a multiple of 10^n (n < 0 for decimals), halves away from zero; a remainder
// within the 15th significant digit of half a step counts as half.
double RoundToPower(double x, int n);
