// A library that a user preloads: it only defines a symbol, which the program looks for.
extern "C" int sweep_preloaded_marker()
{
    return 1;
}
