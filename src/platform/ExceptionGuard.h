#pragma once

// ExceptionGuard: runs a piece of work and shows any exception it throws in
// an error box instead of letting it end the program.

#include <exception>
#include <functional>

// Runs fn; an exception is shown in an error box. Returns false when one was.
bool guarded(const std::function<void()>& fn);

// Shows the exception the way the guard does.
void showException(const std::exception& e);
