#pragma once
// A library that is no view may make transactions.
#include "editing/EditTransaction.h"
