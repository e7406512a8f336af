#pragma once
// The window's hold on the selected controller while it downloads journals or oscillograms
// into a server: the lock a collector takes before reading a controller (ControllerClaim).
// While a collector holds it, the window says which one and waits (a cancel or the close ends
// the wait); on SQLite nothing is locked.
#include <memory>

class ControllerClaim;
class Workbench;

// The claim taken, or null when the wait ended without it. Without a server or a selected
// device, a claim that holds nothing.
std::unique_ptr<ControllerClaim> claimSelectedDevice(Workbench &wb);
