#pragma once
// The controller's settings pages as JSON, for burnix-cli: read prints them, write takes
// the same form back. Pages are named by their page names; the value controls of a page
// (numbers, check boxes, lists) are numbered from 0 in description order; each carries the
// caption of the label right before it, if any. Labels carry no value and are not listed.
//
//   {"settings_value":134224896,"pages":[{"name":"Связь","controls":[
//     {"index":0,"label":"Адрес","kind":"number","value":5,"minimum":0,"maximum":10},
//     {"index":1,"kind":"check_box","value":true},
//     {"index":2,"label":"Скорость","kind":"list","value":19200,"items":[9600,19200]}]}]}
#include <QByteArray>
#include <QJsonObject>
#include <QString>

QJsonObject settingsToJson(const QByteArray &description, quint32 settingsValue);

// Puts the values of `edit` (the form above; only "pages", their "name", and each
// control's "index" and "value" are needed, "kind" is checked when given) into
// `description`. Returns what is wrong with `edit` (nothing changed then), or an empty
// text. A control not named in `edit` keeps its value; one named twice is refused (which of
// the two values was meant cannot be told).
QString applySettingsJson(const QJsonObject &edit, QByteArray &description);

// What is wrong with the form of `edit` that needs no device to tell (no "pages" list, a
// control listed twice), or an empty text: checked before the device is asked anything.
QString settingsJsonFormError(const QJsonObject &edit);
