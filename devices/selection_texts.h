#pragma once
// The texts of the device selection, the initial poll and the regular poll.
#include <QString>

namespace SelectionTexts {
inline QString text(const char *s)
{
    return QString::fromUtf8(s);
}

constexpr const char *DeviceFamily = "КТЗ-РПН";
constexpr const char *ErrorCaption = "Ошибка";
constexpr const char *NoDevices = "Подключенных устройств не обнаружено!";
constexpr const char *FileFormatBefore = "Формат данных файла  ";
constexpr const char *FileFormatAfter = "  не поддерживается данной версией программы ORB!";
constexpr const char *VersionCaption = "Предупреждение";
constexpr const char *VersionText =
    "Версия протокола устройства - %1, версия протокола программы ORB - %2. Их совместная работа "
    "невозможна. Обратитесь к производителю устройства за новой версией ПО!";
constexpr const char *ActiveCaption = "Информация";
constexpr const char *ActiveText = "Вы выбрали активное устройство.";
constexpr const char *OtherCaption = "Подтверждение выбора устройства";
constexpr const char *OtherText =
    "Вы выбрали другое устройство. Завершить работу с текущим устройством и перейти к новому?";
constexpr const char *ExchangeRunning =
    "Выполняется опрос для ранее выбранного устройства. Завершите опрос и повторите выбор нового "
    "устройства.";
constexpr const char *SelectedLog = "Было выбрано устройство %1.";
constexpr const char *Caption = "ORB_KTZRPN. Текущее устройство - %1.";
constexpr const char *FileCaption = " Загружены данные из файла: ";
constexpr const char *InitialPollStatus = "Идет начальный опрос устройства КТЗ-РПН.";
constexpr const char *Interrupted = "Загрузка исходных данных была прервана. Устройство работает нормально.";
constexpr const char *Loaded = "Исходные данные загружены. Устройство работает нормально.";
constexpr const char *NotLoaded = "Исходные данные не были загружены. Устройство недоступно.";
constexpr const char *ConnectCaption = "ORB_KTZRPN";
constexpr const char *ConnectFailed =
    "Не удается подключиться к устройству КТЗ-РПН! Нет связи с устройством!";
constexpr const char *TablesFailed = "Не удалось создать таблицы устройства в базе данных: ";

constexpr const char *PollStart = "Идет начальный опрос выбранного устройства.";
constexpr const char *PollDeviceConfig = "Идет начальный опрос данных конфигурации прибора.";
constexpr const char *PollControlConfig = "Идет начальный опрос данных конфигурации контроля.";
constexpr const char *PollClock = "Идет начальный опрос данных времени устройства.";
constexpr const char *PollMainWindow = "Идет начальный опрос данных главного окна.";
constexpr const char *PollSignalization = "Идет начальный опрос данных сигнализации.";
constexpr const char *PollEvents = "Идет начальный опрос данных журнала событий.";
constexpr const char *PollMeasurements = "Идет начальный опрос данных журнала измерений.";
constexpr const char *PollSwitches = "Идет начальный опрос данных журнала переключений.";
constexpr const char *PollDone = "Закончен начальный опрос.";
constexpr const char *PollBroken = "Прерван начальный опрос выбранного устройства.";

constexpr const char *RegularDone = "Закончен регулярный опрос устройства КТЗ-РПН.";
constexpr const char *SocketClosed = "Соединение через сокет закрыто. Необходимо повторное подключение.";
constexpr const char *AllDataButton = "Получить все данные устройства";
}  // namespace SelectionTexts
