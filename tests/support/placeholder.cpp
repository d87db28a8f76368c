// Keeps the support library non-empty before any fixture builder exists.
namespace varmo_test_support {
int Placeholder() { return 0; }
}  // namespace varmo_test_support
