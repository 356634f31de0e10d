// The application object of a host that has none. Every host enters the library where it is
// made: the class factory (DllGetClassObject) for a COM host, SheltraCreate and the add-in install
// for a plain host; so both meet the same windows, and where nobody can answer one, both get
// its answer unseen.
#pragma once

namespace sheltra
{

// Makes the process's application object when there is none yet ("offscreen" without a display,
// where every window is answered unseen: ui::SetUnattended); nothing when there is one, and
// nothing on any thread but the process's main thread.
void EnsureApplication();

} // namespace sheltra
