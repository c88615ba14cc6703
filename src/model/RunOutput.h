#pragma once

// What a run that reads the project's files makes: a file it loses is told to the user in the run's terms.
enum class RunOutput { Movie, Dvd };
