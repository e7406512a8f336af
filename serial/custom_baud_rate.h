#pragma once
// Rates without a standard termios constant go through the kernel's arbitrary-rate call
// (kept apart: its header cannot share a unit with the C library's termios.h).

// True when the device took the rate (within 2%).
bool setCustomBaudRate(int fd, int rate);
bool getCustomBaudRate(int fd, int *rate);
