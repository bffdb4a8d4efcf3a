#pragma once
// How the fitting strategies turn a fitted run into curve elements. Shared by the three
// strategies so that every one of them writes segments and arcs the same way; the element
// constructors and the point conversion themselves are the library-wide ones.

#include "CurveElements.h"
