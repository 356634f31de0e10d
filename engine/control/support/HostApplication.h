// The application object of a host that has none. Every host enters the library where it is
// made: the class factory (DllGetClassObject) for a COM host, SheltraCreate and the add-in install
// for a plain host; so both meet the same windows, and where nobody can answer one, both get
// its answer unseen.
#pragma once

namespace sheltra
{

// Makes the process's application object when there is none yet ("offscreen" without a display);
// nothing when there is one, and nothing on any thread but the process's main thread. A host that
// has no widget application of its own is unattended (ui::SetUnattended): where nobody can see
// or answer a window, on any thread, it is answered unseen.
void EnsureApplication();

} // namespace sheltra
