import { configureStore } from '@reduxjs/toolkit';
import authReducer from './authSlice';

export function makeStore() {
  return configureStore({
    reducer: { auth: authReducer },
    // No development tools: the store holds the session marker.
    devTools: false,
  });
}

/** The application store, created once when the interface loads. */
export const store = makeStore();

export type AppStore = ReturnType<typeof makeStore>;
export type RootState = ReturnType<AppStore['getState']>;
export type AppDispatch = AppStore['dispatch'];
