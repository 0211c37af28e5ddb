/*
 * Forwards each call to the pump of the object Ui() returns.
 */
#include "platform/message_pump.h"

#include "platform/ui_services.h"

void PumpMessages() {
    Ui().PumpMessages();
}
