#include "platform/sleep/sleepnotifier.h"
