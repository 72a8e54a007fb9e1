// A library whose constructor allocates and whose destructor releases: a program that loads and
// unloads it allocates and releases while the loader holds its own lock.
namespace {
int* volatile kept = nullptr;
} // namespace

__attribute__((constructor)) static void made()
{
    kept = new int(1);
}

__attribute__((destructor)) static void unmade()
{
    delete kept;
}
