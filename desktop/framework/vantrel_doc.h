#pragma once
// The document class of the single-instance windows' templates. Their frames are
// made without a document, so none is made in practice.

#include "desktop/framework/document.h"

class CVantrelDoc : public CDocument {};
