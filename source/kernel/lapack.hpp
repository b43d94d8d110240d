// The LAPACK and BLAS routines of the linear-system solver, in their Fortran
// calling convention: every argument by address, matrices column-major, and
// one hidden length per character argument after the others.
//
// A routine given an illegal argument calls `xerbla_`; ours (xerbla.cpp)
// reports it and returns, so that the routine returns with info < 0 instead
// of stopping the process. `CheckRoutineInfo` turns that into a model error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkor {

namespace lapack {

using Length = std::size_t;  // hidden length of a character argument
inline constexpr Length CharLength = 1;

// The largest and smallest singular value estimates of dlaic1.
inline constexpr int LargestEstimate = 1;
inline constexpr int SmallestEstimate = 2;

extern "C" {
// Row and column scale factors that equilibrate a general matrix.
void dgeequ_(const int* m, const int* n, const double* a, const int* lda, double* r, double* c,
             double* rowcnd, double* colcnd, double* amax, int* info);
// Applies those factors where they help; equed tells which it applied.
void dlaqge_(const int* m, const int* n, double* a, const int* lda, const double* r,
             const double* c, const double* rowcnd, const double* colcnd, const double* amax,
             char* equed, Length equedLength);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, Length transLength);
double dlange_(const char* norm, const int* m, const int* n, const double* a, const int* lda,
               double* work, Length normLength);
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm,
             double* rcond, double* work, int* iwork, int* info, Length normLength);
// QR factorisation with column pivoting.
void dgeqpf_(const int* m, const int* n, double* a, const int* lda, int* jpvt, double* tau,
             double* work, int* info);
// One step of the incremental condition estimate of a triangular matrix.
void dlaic1_(const int* job, const int* j, const double* x, const double* sest, const double* w,
             const double* gamma, double* sestpr, double* s, double* c);
// Reduces an upper trapezoidal matrix to upper triangular form.
void dtzrqf_(const int* m, const int* n, double* a, const int* lda, double* tau, int* info);
void dorm2r_(const char* side, const char* trans, const int* m, const int* n, const int* k,
             const double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, int* info, Length sideLength, Length transLength);
void dlatzm_(const char* side, const int* m, const int* n, const double* v, const int* incv,
             const double* tau, double* c1, double* c2, const int* ldc, double* work,
             Length sideLength);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb, Length sideLength, Length uploLength, Length transaLength,
            Length diagLength);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, Length transLength);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);

// The error hook the routines call for an illegal argument (number `argument`).
void xerbla_(const char* routine, const int* argument, Length routineLength);
}  // extern "C"

}  // namespace lapack

// Raises a model error when a routine returned info < 0 (it rejected an
// argument); other values are the caller's to interpret. It lives with our
// `xerbla_`, so that any code that checks a routine's result also brings our
// hook into the link ahead of the archive's own, which would need the
// Fortran runtime and end the process.
void CheckRoutineInfo(const char* routine, int info);

}  // namespace velkor
