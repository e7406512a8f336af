/*
 * Holds the user-facing messages of device selection, of the initial poll and of the regular poll
 * as UTF-8 C string constants. Callers turn them into QString through text(). The constants with
 * %1 and %2 take their values through QString::arg afterwards.
 */
#pragma once
// The texts of the device selection, the initial poll and the regular poll.
#include <QString>

namespace SelectionTexts {
// The literals hold Cyrillic text encoded as UTF-8, so they must go through fromUtf8; a Latin-1
// conversion would garble them.
inline QString text(const char *s)
{
    return QString::fromUtf8(s);
}

constexpr const char *kDeviceFamily = "КТЗ-РПН";
constexpr const char *kErrorCaption = "Ошибка";
constexpr const char *kNoDevices = "Подключенных устройств не обнаружено!";
// kFileFormatBefore and kFileFormatAfter are joined around a file's format text. Their doubled
// blanks end up on either side of the inserted text.
constexpr const char *kFileFormatBefore = "Формат данных файла  ";
constexpr const char *kFileFormatAfter = "  не поддерживается данной версией программы ORB!";
constexpr const char *kVersionCaption = "Предупреждение";
// %1 is the device's protocol version and %2 the program's.
constexpr const char *kVersionText =
    "Версия протокола устройства - %1, версия протокола программы ORB - %2. Их совместная работа "
    "невозможна. Обратитесь к производителю устройства за новой версией ПО!";
constexpr const char *kActiveCaption = "Информация";
constexpr const char *kActiveText = "Вы выбрали активное устройство.";
// Caption and question of the confirmation asked when a device other than the current one is
// chosen.
constexpr const char *kOtherCaption = "Подтверждение выбора устройства";
constexpr const char *kOtherText =
    "Вы выбрали другое устройство. Завершить работу с текущим устройством и перейти к новому?";
// Tells the user to end the poll that is still running and make the choice again.
constexpr const char *kExchangeRunning =
    "Выполняется опрос для ранее выбранного устройства. Завершите опрос и повторите выбор нового "
    "устройства.";
constexpr const char *kSelectedLog = "Было выбрано устройство %1.";
// Window caption; %1 is the current device.
constexpr const char *kCaption = "ORB_KTZRPN. Текущее устройство - %1.";
// Starts with a blank so it can be appended to the caption, with the file name following it.
constexpr const char *kFileCaption = " Загружены данные из файла: ";
constexpr const char *kInitialPollStatus = "Идет начальный опрос устройства КТЗ-РПН.";
constexpr const char *kInterrupted = "Загрузка исходных данных была прервана. Устройство работает нормально.";
constexpr const char *kLoaded = "Исходные данные загружены. Устройство работает нормально.";
constexpr const char *kNotLoaded = "Исходные данные не были загружены. Устройство недоступно.";
constexpr const char *kConnectCaption = "ORB_KTZRPN";
constexpr const char *kConnectFailed =
    "Не удается подключиться к устройству КТЗ-РПН! Нет связи с устройством!";
// Ends with a colon and a blank so the reason can be appended.
constexpr const char *kTablesFailed = "Не удалось создать таблицы устройства в базе данных: ";

// Status lines of the initial poll: one for its start, one for each block it reads, and one each
// for its end and its interruption.
constexpr const char *kPollStart = "Идет начальный опрос выбранного устройства.";
constexpr const char *kPollDeviceConfig = "Идет начальный опрос данных конфигурации прибора.";
constexpr const char *kPollControlConfig = "Идет начальный опрос данных конфигурации контроля.";
constexpr const char *kPollClock = "Идет начальный опрос данных времени устройства.";
constexpr const char *kPollMainWindow = "Идет начальный опрос данных главного окна.";
constexpr const char *kPollSignalization = "Идет начальный опрос данных сигнализации.";
constexpr const char *kPollEvents = "Идет начальный опрос данных журнала событий.";
constexpr const char *kPollMeasurements = "Идет начальный опрос данных журнала измерений.";
constexpr const char *kPollSwitches = "Идет начальный опрос данных журнала переключений.";
constexpr const char *kPollDone = "Закончен начальный опрос.";
constexpr const char *kPollBroken = "Прерван начальный опрос выбранного устройства.";

// Texts for the end of the regular poll and for a closed socket; kAllDataButton is a button label.
constexpr const char *kRegularDone = "Закончен регулярный опрос устройства КТЗ-РПН.";
constexpr const char *kSocketClosed = "Соединение через сокет закрыто. Необходимо повторное подключение.";
constexpr const char *kAllDataButton = "Получить все данные устройства";
}  // namespace SelectionTexts
