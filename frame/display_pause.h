#pragma once
// The one pause of the progress windows (a download's last label stays a moment before the
// window goes): the event loop runs meanwhile, and the program's close ends it at once, so a
// close never waits behind a message.
class RequestEngine;

void displayPause(RequestEngine &engine, int ms);
