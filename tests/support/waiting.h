#pragma once

#include <functional>

// Runs the event loop until the condition holds or the deadline passes; true when it held.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

// Runs the event loop for the given time, for checks that something does NOT happen.
void runEventLoopFor(int milliseconds);

// Deletes the objects whose deleteLater() has been called.
void processDeferredDeletes();
