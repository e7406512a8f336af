#pragma once
// The administrator test. On Linux an administrator is a user of uid 0 or a member of one
// of the administrators groups "sudo", "wheel" or "admin", or of the program's own group
// "ktzrpn" (made by the package), so that operators need not be given root; the program
// itself never needs to run as root.
//
// ORB_KTZRPN_ADMIN=1 or =0, when set, forces the answer (tests and demonstrations use it
// to run both branches); when it is not set the system is asked.
bool IsUserAnAdmin();
// The system's answer alone, without the override (looked up once and remembered).
bool isUserInAdminGroup();

// The program's own group of administrators.
inline constexpr const char *kProgramGroup = "ktzrpn";
// A group whose members count as administrators of the program.
bool isAdministratorsGroup(const char *name);
