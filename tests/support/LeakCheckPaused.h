// Keeps the leak checker, where the program runs with one, from counting what this thread
// allocates for the life of the object: for memory a test means never to free, or that a system
// library keeps and cannot be made to give back.
#pragma once

extern "C" {
__attribute__((weak)) void __lsan_disable();
__attribute__((weak)) void __lsan_enable();
}

class LeakCheckPaused
{
  public:
    LeakCheckPaused()
    {
        if (__lsan_disable)
            __lsan_disable();
    }
    ~LeakCheckPaused()
    {
        if (__lsan_enable)
            __lsan_enable();
    }
    LeakCheckPaused(const LeakCheckPaused &) = delete;
    LeakCheckPaused &operator=(const LeakCheckPaused &) = delete;
};
