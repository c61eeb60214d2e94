/*
 * Defines the base controller's virtual destructor out of line, in one translation unit.
 */
#include "mainwindow/CompositionViewController.h"

namespace vtl {

CompositionViewController::~CompositionViewController() = default;

} // namespace vtl
