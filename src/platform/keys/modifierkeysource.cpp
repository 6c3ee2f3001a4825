#include "platform/keys/modifierkeysource.h"
