/*
 * Defines the exception thrown, for example, for a damaged spool file.
 */
#include <CommandDispatcher/CommandDispatcherException.h>

VORSK_DEFINE_EXCEPTION(Tolvan::CommandDispatcherException)
