#pragma once
#include "inspector/Inspector.h"
#include "platform/ui/View.h"
