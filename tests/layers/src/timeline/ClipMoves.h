#pragma once
#include "editing/EditTransaction.h"
#include "inspector/Inspector.h"
