#pragma once
// Messages that repeat what the user typed (a database URL, libpq options) never show a
// password: every printer of such text masks it through here.
#include <QString>

// `text` with the password of every URL in it ("scheme://user:PASSWORD@", "password=...")
// replaced by "***".
QString withoutPasswords(const QString &text);
