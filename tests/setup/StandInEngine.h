// The key under which the stand-in engine of a test's set-up medium enters the path it was
// loaded from, as the report engine enters its classes' InprocServer32.
#pragma once

inline constexpr const char *StandInEngineKey =
    "CLSID\\{6B1E0D52-7C3A-4F19-9E0B-2D5A8C41F7E3}\\InprocServer32";
