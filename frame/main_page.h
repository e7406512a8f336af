#pragma once
// The pages of the main page control.

// Pages of the main page control, in their order.
enum class MainPage {
    MainWindow,      // "Главное окно"
    ArchiveJournal,  // "Журнал измерений"
    SwitchJournal,   // "Журнал переключений"
    EventsJournal,   // "Журнал событий"
    Oscillograms,    // "Осциллограммы"
    ArchiveDB,       // "БД измерений"
    SwitchDB,        // "БД переключений"
    EventsDB,        // "БД событий"
    OscillogramsDB,  // "БД осциллограмм"
    Configuration,   // "Конфигурирование"
    Log,             // "Протокол"
    Debug,           // "Протокол черновой" (hidden)
    Debug2,          // "Протокол черновой-2" (hidden)
};
constexpr int kMainPageCount = 13;
