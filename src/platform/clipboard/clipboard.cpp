#include "platform/clipboard/clipboard.h"
