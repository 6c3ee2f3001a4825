#include "platform/audio/audiosystem.h"
