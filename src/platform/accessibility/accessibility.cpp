#include "platform/accessibility/accessibility.h"
