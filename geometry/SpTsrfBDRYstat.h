// The cached classification of a surface's four sides (closed, collapsed, partly collapsed).
// The boundary-status code fills in the record; the surface only owns, copies and frees it.
#pragma once

struct SpTsrfBDRYstat {
};
