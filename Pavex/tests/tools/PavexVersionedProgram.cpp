// A program that does nothing but carry a version block.
int main()
{
    return 0;
}
