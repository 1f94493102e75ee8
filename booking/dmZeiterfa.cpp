#include "booking/dmZeiterfa.h"
