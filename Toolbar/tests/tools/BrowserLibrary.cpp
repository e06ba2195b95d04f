// A stand-in for the browser library: only its version block matters.
int main()
{
    return 0;
}
